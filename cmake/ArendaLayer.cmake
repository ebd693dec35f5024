# arenda_layer(TARGET FOLDER [FROM DIR])
# Each layer's headers are reached through an include directory of the layer's own, which holds
# only the layer's folder (a link to it, FROM DIR when the headers are generated elsewhere) under
# the folder's name, so that includes name their layer: "dataset/Dataset.h". A library reaches
# the headers of the layers it links, which are the layers below it; an include of a layer above
# finds no file and does not compile (tests/layers checks that it does not).
function(arenda_layer target folder)
  cmake_parse_arguments(L "" "FROM" "" ${ARGN})
  if(NOT L_FROM)
    set(L_FROM ${PROJECT_SOURCE_DIR}/${folder})
  endif()
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${L_FROM} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
