# The layers as the build enforces them.  Run as
#
#   cmake -DBUILD=BUILD-DIR -DSOURCE=SOURCE-DIR -DCHECK=includes|cycles -P layers_test.cmake
#
# includes: a file of each layer is compiled (with that layer's own flags,
# from compile_commands.json) with one header of every other layer in it.
# It must compile where the table below lets the layer use the other one,
# and fail for want of the header everywhere else: a wrong-way include is a
# build error.
#
# cycles: no two modules (a header and its source) include each other, nor
# does any longer ring of modules.
cmake_minimum_required(VERSION 3.20)

# layer | a source of it | a header of it | the layers it may use
set(ZT_LAYERS
  "platform|platform/console.cpp|platform/host.h|"
  "linux|platform/linux/host.cpp|platform/linux/terminal.h|platform"
  "sim|platform/sim/sim.cpp|platform/sim/sim.h|platform"
  "core|core/settings.cpp|core/settings.h|platform"
  "screen|screen/screen.cpp|screen/screen.h|core platform"
  "serial|serial/controller.cpp|serial/controller.h|core platform"
  "morse|morse/sender.cpp|morse/sender.h|serial screen core platform"
  "training|training/playback.cpp|training/random_groups.h|morse serial screen core platform"
  "scoring|scoring/history.cpp|scoring/copy_check.h|training morse serial screen core platform"
  "render|render/groups.cpp|render/render_command.h|scoring training morse serial screen core platform"
  "coach|coach/coach_texts.cpp|coach/coach_screen.h|render scoring training morse serial screen core platform"
  "app|app/help_screen.cpp|app/command_loop.h|coach render scoring training morse serial screen core platform")

set(failures 0)

# Takes out of the list named by var, until none is left to take, every
# module whose edges (the global properties <edges>_<module>: uses or
# usedby) lead to no module still in the list.
function(zt_peel var edges)
  set(left ${${var}})
  set(progress ON)
  while(progress)
    set(progress OFF)
    set(kept "")
    foreach(a IN LISTS left)
      string(MAKE_C_IDENTIFIER "${a}" ka)
      get_property(next GLOBAL PROPERTY "${edges}_${ka}")
      set(stuck OFF)
      foreach(b IN LISTS next)
        if(b IN_LIST left)
          set(stuck ON)
          break()
        endif()
      endforeach()
      if(stuck)
        list(APPEND kept "${a}")
      else()
        set(progress ON)
      endif()
    endforeach()
    set(left ${kept})
  endwhile()
  set(${var} ${left} PARENT_SCOPE)
endfunction()

if(CHECK STREQUAL "includes")
  file(READ "${BUILD}/compile_commands.json" db)
  string(JSON count LENGTH "${db}")
  math(EXPR last "${count} - 1")
  set(probe_dir "${BUILD}/layers_probe")
  file(REMOVE_RECURSE "${probe_dir}")
  file(MAKE_DIRECTORY "${probe_dir}")
  set(probes 0)
  foreach(row IN LISTS ZT_LAYERS)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 layer)
    list(GET row 1 source)
    set(command "")
    foreach(i RANGE ${last})
      string(JSON file GET "${db}" ${i} file)
      if(file STREQUAL "${SOURCE}/${source}")
        string(JSON command GET "${db}" ${i} command)
        string(JSON directory GET "${db}" ${i} directory)
        break()
      endif()
    endforeach()
    if(command STREQUAL "")
      message(SEND_ERROR "${layer}: ${source} is not in the build's compile commands")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    # The layer's own command, without its output and input.
    separate_arguments(args UNIX_COMMAND "${command}")
    set(flags "")
    set(skip OFF)
    foreach(a IN LISTS args)
      if(skip)
        set(skip OFF)
      elseif(a STREQUAL "-o" OR a STREQUAL "-c")
        set(skip ON)
      else()
        list(APPEND flags "${a}")
      endif()
    endforeach()
    foreach(other IN LISTS ZT_LAYERS)
      string(REPLACE "|" ";" other "${other}")
      list(GET other 0 used)
      list(GET other 2 header)
      list(GET row 3 allowed)
      string(REPLACE " " ";" allowed "${allowed}")
      if(used STREQUAL layer OR used IN_LIST allowed)
        set(expect ok)
      else()
        set(expect missing)
      endif()
      set(probe "${probe_dir}/${layer}_uses_${used}.cpp")
      file(WRITE "${probe}" "#include \"${header}\"\n")
      execute_process(COMMAND ${flags} -fsyntax-only "${probe}"
        WORKING_DIRECTORY "${directory}" RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
      math(EXPR probes "${probes} + 1")
      if(expect STREQUAL "ok" AND NOT rc EQUAL 0)
        message(SEND_ERROR "${layer} may use ${used}, but ${header} does not compile there:\n${err}")
        math(EXPR failures "${failures} + 1")
      elseif(expect STREQUAL "missing")
        string(FIND "${err}" "${header}: No such file or directory" at)
        if(rc EQUAL 0)
          message(SEND_ERROR "${layer} must not use ${used}, yet ${header} compiles there")
          math(EXPR failures "${failures} + 1")
        elseif(at EQUAL -1)
          message(SEND_ERROR "${layer} including ${header}: failed, but not for want of the header:\n${err}")
          math(EXPR failures "${failures} + 1")
        endif()
      endif()
    endforeach()
  endforeach()
  file(REMOVE_RECURSE "${probe_dir}")
  message(STATUS "${probes} includes tried across the layers, ${failures} wrong")
elseif(CHECK STREQUAL "cycles")
  set(modules "")
  foreach(dir app core morse platform render scoring screen serial training)
    file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/${dir}/*.h" "${SOURCE}/${dir}/*.cpp")
    foreach(f IN LISTS files)
      string(REGEX REPLACE "\\.(h|cpp)$" "" module "${f}")
      file(STRINGS "${SOURCE}/${f}" lines REGEX "^#include \"[^\"]+\\.h\"")
      foreach(l IN LISTS lines)
        string(REGEX REPLACE "^#include \"([^\"]+)\\.h\".*" "\\1" used "${l}")
        if(NOT used STREQUAL module)
          string(MAKE_C_IDENTIFIER "${module}" key)
          set_property(GLOBAL APPEND PROPERTY "uses_${key}" "${used}")
          string(MAKE_C_IDENTIFIER "${used}" ukey)
          set_property(GLOBAL APPEND PROPERTY "usedby_${ukey}" "${module}")
          list(APPEND modules "${module}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES modules)
  set(pairs 0)
  foreach(a IN LISTS modules)
    string(MAKE_C_IDENTIFIER "${a}" ka)
    get_property(uses_a GLOBAL PROPERTY "uses_${ka}")
    foreach(b IN LISTS uses_a)
      string(MAKE_C_IDENTIFIER "${b}" kb)
      get_property(uses_b GLOBAL PROPERTY "uses_${kb}")
      if(a IN_LIST uses_b AND a STRLESS b)
        message(SEND_ERROR "${a} and ${b} include each other")
        math(EXPR failures "${failures} + 1")
      endif()
      math(EXPR pairs "${pairs} + 1")
    endforeach()
  endforeach()
  # Longer rings too: take away, again and again, every module that includes
  # none of those still left, then every module that none of those left
  # includes; what stays is the ring itself.
  set(left ${modules})
  zt_peel(left uses)
  zt_peel(left usedby)
  if(left)
    list(JOIN left ", " ring)
    message(SEND_ERROR "modules in a ring of includes: ${ring}")
    math(EXPR failures "${failures} + 1")
  endif()
  list(LENGTH modules n)
  message(STATUS "${n} modules, ${pairs} includes between them, ${failures} faults")
else()
  message(FATAL_ERROR "CHECK must be includes or cycles")
endif()
