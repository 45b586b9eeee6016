# SPDX-License-Identifier: GPL-3.0-or-later
# The layers of the program, lowest first: the one table of them, read by
# the build (CMakeLists.txt, which links each layer's library to the
# layers it uses) and by the layers test (tests/build/layers_test.cmake,
# which tries a header of every layer in every other).
#
# A row is: the layer | its folder | the layers it uses directly.  A layer
# may use those and everything below them, and sees no other layer's
# headers, so an include that points upward does not compile.
#
#   platform   the terminal, keyboard, console, files, ports, sound API
#   linux      the real backend of the platform; sim, the simulated PC of
#              the unit tests (an executable links exactly one of them)
#   core       the settings record and file, the catalogue, the Morse table
#   screen     panes, status panel, pictures, pointer and click maps, time of day
#   serial     the serial port and the terminal node controller on it
#   morse      the sender, the output devices, the hand key
#   training   the character sets, group runs, group files, replay, sent text
#   scoring    the check of the copy, the history, the learner's screens
#   render     audio files of the render mode
#   coach      the sending coach (Alt-G, --coach) and the keyer's option row
#   app        command loop, key table, help, the setting commands, start-up
set(ZT_LAYERS
  "platform|platform|"
  "linux|platform/linux|platform"
  "sim|platform/sim|platform"
  "core|core|platform"
  "screen|screen|core"
  "serial|serial|core"
  "morse|morse|serial screen"
  "training|training|morse"
  "scoring|scoring|training"
  "render|render|scoring"
  "coach|coach|scoring"
  "app|app|coach")

# zt_layer_row(LAYER FOLDER_VAR USES_VAR): LAYER's folder and the layers it
# uses directly; a layer not in the table is an error.
function(zt_layer_row layer folder_var uses_var)
  foreach(row IN LISTS ZT_LAYERS)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 name)
    if(name STREQUAL layer)
      list(GET row 1 folder)
      list(GET row 2 uses)
      string(REPLACE " " ";" uses "${uses}")
      set(${folder_var} "${folder}" PARENT_SCOPE)
      set(${uses_var} "${uses}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no layer ${layer} in cmake/layers.cmake")
endfunction()

# zt_layer_reach(LAYER VAR): every layer LAYER may use, the ones it uses
# directly and all below them.
function(zt_layer_reach layer var)
  set(reach "")
  set(todo ${layer})
  while(todo)
    list(POP_FRONT todo current)
    zt_layer_row(${current} folder uses)
    foreach(u IN LISTS uses)
      if(NOT u IN_LIST reach)
        list(APPEND reach ${u})
        list(APPEND todo ${u})
      endif()
    endforeach()
  endwhile()
  set(${var} "${reach}" PARENT_SCOPE)
endfunction()

# zt_layer_names(VAR): the layers, lowest first.
function(zt_layer_names var)
  set(names "")
  foreach(row IN LISTS ZT_LAYERS)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 name)
    list(APPEND names ${name})
  endforeach()
  set(${var} "${names}" PARENT_SCOPE)
endfunction()
