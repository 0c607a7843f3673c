# The built page (ui/dist) compiled into the library as a compressed GResource
# bundle under /app/okaylight/page. Vite puts content hashes in its file names,
# so the bundle's file list is written from what ui/dist holds: a file added
# or removed there re-runs this at build time (CONFIGURE_DEPENDS), a changed
# file rebuilds the bundle. `make` builds ui/dist first.
set(PAGE_DIR ${CMAKE_SOURCE_DIR}/ui/dist)
file(GLOB_RECURSE PAGE_FILES CONFIGURE_DEPENDS RELATIVE ${PAGE_DIR} ${PAGE_DIR}/*)
list(SORT PAGE_FILES)

set(PAGE_RESOURCE_ENTRIES "")
set(PAGE_RESOURCE_INPUTS "")
foreach(file IN LISTS PAGE_FILES)
  string(REPLACE "&" "&amp;" entry "${file}")
  string(REPLACE "<" "&lt;" entry "${entry}")
  string(REPLACE ">" "&gt;" entry "${entry}")
  string(APPEND PAGE_RESOURCE_ENTRIES "    <file compressed=\"true\">${entry}</file>\n")
  list(APPEND PAGE_RESOURCE_INPUTS ${PAGE_DIR}/${file})
endforeach()

# Written only when the list changes, so an unchanged page rebuilds nothing.
set(PAGE_RESOURCE_XML ${CMAKE_BINARY_DIR}/generated/page.gresource.xml)
file(CONFIGURE OUTPUT ${PAGE_RESOURCE_XML} @ONLY CONTENT [[
<?xml version="1.0" encoding="UTF-8"?>
<!-- Generated from ui/dist by cmake/page_resource.cmake. Do not edit. -->
<gresources>
  <gresource prefix="/app/okaylight/page">
@PAGE_RESOURCE_ENTRIES@  </gresource>
</gresources>
]])

set(PAGE_RESOURCE_SOURCE ${CMAKE_BINARY_DIR}/generated/page_resources.cpp)
add_custom_command(OUTPUT ${PAGE_RESOURCE_SOURCE}
  COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${PAGE_DIR}
          --generate-source --c-name okaylight_page --target=${PAGE_RESOURCE_SOURCE} ${PAGE_RESOURCE_XML}
  DEPENDS ${PAGE_RESOURCE_XML} ${PAGE_RESOURCE_INPUTS}
  VERBATIM)
target_sources(okaylight_lib PRIVATE ${PAGE_RESOURCE_SOURCE})
