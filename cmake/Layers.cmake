# Each layer's sources are gathered from its folder, so adding a file needs no CMake edit.
# qm_glob_sources(<out-var> <folder> [EXCLUDE <relative file>...])
function(qm_glob_sources out dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM found "${dir}/${ex}")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Folders of .cpp files under `dir`, each becoming one test executable.
function(qm_test_folders out dir)
  file(GLOB_RECURSE cpps CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(folders "")
  foreach(f IN LISTS cpps)
    get_filename_component(d "${f}" DIRECTORY)
    list(APPEND folders "${d}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  list(SORT folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# Library and test sources compile in batches when QM_UNITY_BUILD is on, so helpers in unnamed
# namespaces must have names unique within their library or test folder.
# qm_batch_sources(<target> [<sources per batch>]): 8 unless given.
function(qm_batch_sources target)
  set(size 8)
  if(ARGC GREATER 1)
    set(size ${ARGV1})
  endif()
  if(QM_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
  endif()
endfunction()

# qm_group_sources(<target> <prefix> <source>...): the sources compile in batches of eight named
# <prefix>0, <prefix>1, …, apart from the target's other batches. A target with groups compiles a
# source given to no group on its own.
function(qm_group_sources target prefix)
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  set(i 0)
  foreach(src IN LISTS ARGN)
    math(EXPR batch "${i} / 8")
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${prefix}${batch})
    math(EXPR i "${i} + 1")
  endforeach()
endfunction()

# moc reads every header a class's header includes. Given the compiler's own include folders it
# would read the whole standard library again for each class (two thirds of the application's moc
# time); what it writes is the same without them, so it runs through a wrapper that leaves them out.
# A target's moc also starts without waiting for the libraries the target links: it reads sources,
# none of them made by the build.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)
function(qm_write_moc_wrapper)
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  if(NOT moc)
    get_target_property(moc Qt6::moc IMPORTED_LOCATION_RELEASE)
  endif()
  set(drop "")
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND drop "    -I${dir}) ;;\n")
  endforeach()
  set(script "${CMAKE_BINARY_DIR}/moc-wrapper.sh")
  file(WRITE "${script}.in" "#!/bin/sh\n# Made by the build: moc without the compiler's own include folders.\nfor arg; do\n  shift\n  case $arg in\n${drop}    *) set -- \"$@\" \"$arg\" ;;\n  esac\ndone\nexec \"${moc}\" \"$@\"\n")
  file(COPY_FILE "${script}.in" "${script}" ONLY_IF_DIFFERENT)
  file(CHMOD "${script}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  set(QM_MOC_WRAPPER "${script}" PARENT_SCOPE)
endfunction()

# qm_automoc(<target>): the target's Qt classes get their meta-object code from moc.
# qm_write_moc_wrapper() is called once, before the layers.
function(qm_automoc target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOMOC_EXECUTABLE "${QM_MOC_WRAPPER}")
endfunction()
