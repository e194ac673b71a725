# Installs the built library into a scratch prefix and checks the installed
# tree as an application meets it:
# - the installed headers are exactly the public ones: the object interface,
#   the NURBS layer's, every header declaring an exported name, and what those include (the set
#   is recomputed here from the sources); named internal headers are absent;
# - every exported C name of tests/exports is declared by an installed header;
# - every installed header compiles on its own against the installed tree;
# - the consumer under examples/consumer builds and runs, once through
#   find_package(Korvid) and once through pkg-config;
# - a program of the NURBS layer builds and runs through pkg-config.
# Arguments: -DBUILD=<build dir> -DSOURCE=<source dir> -DWORK=<scratch dir>
cmake_policy(VERSION 3.18)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(prefix ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()
file(GLOB_RECURSE libs ${prefix}/libkorvid.so)
list(GET libs 0 lib)
get_filename_component(libdir ${lib} DIRECTORY)
set(ENV{LD_LIBRARY_PATH} "${libdir}:$ENV{LD_LIBRARY_PATH}")
set(incdir ${prefix}/include/korvid)

# The public set: roots are the object-interface headers and every header
# with a line declaring a KORVID_EXPORT name; the quoted includes of the set
# are followed to a fixed point.
set(src ${SOURCE}/include)
file(GLOB_RECURSE all RELATIVE ${src} ${src}/*.h)
set(todo korvid_export.h)
foreach(h ${all})
  file(STRINGS ${src}/${h} decl REGEX "^[ \t]*((class|struct)[ \t]+)?KORVID_EXPORT[ \t]")
  if(decl OR h MATCHES "^(coreInterface|nurbs)/")
    list(APPEND todo ${h})
  endif()
endforeach()
set(want "")
while(todo)
  list(POP_FRONT todo h)
  if(NOT h IN_LIST want)
    if(NOT EXISTS ${src}/${h})
      message(FATAL_ERROR "a public header includes ${h}, which is not under include/")
    endif()
    list(APPEND want ${h})
    file(STRINGS ${src}/${h} incs REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line ${incs})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" inc "${line}")
      list(APPEND todo ${inc})
    endforeach()
  endif()
endwhile()
file(GLOB_RECURSE have RELATIVE ${incdir} ${incdir}/*)
set(extra ${have})
list(REMOVE_ITEM extra ${want})
set(missing ${want})
list(REMOVE_ITEM missing ${have})
if(extra OR missing)
  message(FATAL_ERROR "installed headers differ from the public set\n"
    "  installed but internal: ${extra}\n  public but not installed: ${missing}")
endif()
# Internal headers an application must never see, named by hand.
foreach(h ku.h ku/parallel.h kn/mat.h virer/rt_partition.h virer/db5_attr.h virer/primitives
          coreInterface/guard.h coreInterface/shape_vector.h)
  if(EXISTS ${incdir}/${h})
    message(FATAL_ERROR "internal header ${h} is installed")
  endif()
endforeach()

# Each exported C name has an installed declaration (mangled names are the
# object interface's, whose headers are installed whole).
file(GLOB lists ${SOURCE}/tests/exports/*.txt)
set(text "")
foreach(h ${have})
  file(READ ${incdir}/${h} body)
  string(APPEND text "${body}")
endforeach()
foreach(f ${lists})
  file(STRINGS ${f} syms REGEX "^[^#]")
  foreach(sym ${syms})
    if(NOT sym MATCHES "^_Z" AND NOT text MATCHES "[^A-Za-z0-9_]${sym}[^A-Za-z0-9_]")
      message(FATAL_ERROR "exported ${sym} is declared by no installed header")
    endif()
  endforeach()
endforeach()

# Each installed header alone, against the installed tree only, as C++17.
set(units "")
foreach(h ${have})
  string(MAKE_C_IDENTIFIER ${h} unit)
  file(WRITE ${WORK}/alone/${unit}.cpp "#include \"${h}\"\n")
  list(APPEND units ${WORK}/alone/${unit}.cpp)
endforeach()
execute_process(COMMAND c++ -std=c++17 -fsyntax-only -Wall -Werror -I${incdir} ${units}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "an installed header does not compile on its own:\n${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/examples/consumer -B ${WORK}/cmake
                        -DCMAKE_PREFIX_PATH=${prefix} RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/cmake RESULT_VARIABLE rc OUTPUT_QUIET)
endif()
if(rc EQUAL 0)
  execute_process(COMMAND ${WORK}/cmake/consumer ${WORK}/cmake/consumer.g RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer through find_package(Korvid) failed")
endif()

set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
execute_process(COMMAND pkg-config --define-variable=prefix=${prefix} --cflags --libs korvid
                OUTPUT_VARIABLE flags RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(rc EQUAL 0)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  execute_process(COMMAND c++ -std=c++17 ${SOURCE}/examples/consumer/consumer.cpp ${flags}
                          -o ${WORK}/consumer_pc RESULT_VARIABLE rc)
endif()
if(rc EQUAL 0)
  execute_process(COMMAND ${WORK}/consumer_pc ${WORK}/consumer_pc.g RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer through pkg-config failed")
endif()

# The NURBS layer links and runs from the installed tree alone.
file(WRITE ${WORK}/nurbs_consumer.cpp
  "#include \"nurbs/kon_arc.h\"\n#include \"nurbs/kon_nurbs_curve.h\"\n"
  "int main() { kon::ON_NurbsCurve c; kon::ON_Arc a(kon::ON_Circle(kon::ON_Plane(), 2.0), 1.0);\n"
  "  return a.GetNurbForm(c) == 2 && c.IsValid() ? 0 : 1; }\n")
execute_process(COMMAND c++ -std=c++17 ${WORK}/nurbs_consumer.cpp ${flags} -o ${WORK}/nurbs_consumer
                RESULT_VARIABLE rc)
if(rc EQUAL 0)
  execute_process(COMMAND ${WORK}/nurbs_consumer RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a NURBS-layer program against the installed tree failed")
endif()
list(LENGTH have n)
message(STATUS "installed tree (${n} public headers) serves find_package(Korvid) and pkg-config")
