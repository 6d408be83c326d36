# Builds the preview page into a C++ source: the page's stylesheet and
# scripts (named by <link rel="stylesheet" href="..."> and
# <script src="..."></script> in the page, files of the page's folder) are
# written into the page, which becomes one byte array.
#   cmake -DPAGE=<page.html> -DOUTPUT=<file.cpp> -P EmbedPreviewPage.cmake
get_filename_component(folder "${PAGE}" DIRECTORY)
file(READ "${PAGE}" page)
string(FIND "${page}" "<!-- zentanim:data -->" marker)
if(marker EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no <!-- zentanim:data --> for the data")
endif()

string(REGEX MATCHALL "<link rel=\"stylesheet\" href=\"[^\"]+\">" links "${page}")
foreach(link IN LISTS links)
  string(REGEX REPLACE ".*href=\"([^\"]+)\".*" "\\1" name "${link}")
  file(READ "${folder}/${name}" style)
  string(FIND "${style}" "</style" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${name} must not contain </style")
  endif()
  string(REPLACE "${link}" "<style>\n${style}</style>" page "${page}")
endforeach()

string(REGEX MATCHALL "<script src=\"[^\"]+\"></script>" scripts "${page}")
foreach(script IN LISTS scripts)
  string(REGEX REPLACE ".*src=\"([^\"]+)\".*" "\\1" name "${script}")
  file(READ "${folder}/${name}" code)
  string(FIND "${code}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${name} must not contain </script")
  endif()
  string(REPLACE "${script}" "<script>\n${code}</script>" page "${page}")
endforeach()

# As bytes: the page is UTF-8 and may hold anything a string literal cannot.
get_filename_component(outputFolder "${OUTPUT}" DIRECTORY)
set(assembled "${outputFolder}/preview_page.html")
file(WRITE "${assembled}" "${page}")
file(READ "${assembled}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 24 row)
string(REGEX REPLACE "(${row})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Generated from ${PAGE} by cmake/EmbedPreviewPage.cmake.\n"
  "#include \"libzentanimtool/check/preview/preview_page.h\"\n\n"
  "namespace Zent::Check {\nnamespace {\nconst unsigned char PAGE[] = {\n${bytes}0x00};\n}  // namespace\n\n"
  "std::string_view previewPage() { return {reinterpret_cast<const char*>(PAGE), sizeof PAGE - 1}; }\n\n}  // namespace Zent::Check\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
