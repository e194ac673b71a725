# The optional geometry kernel that the NURBS tests and benchmarks use as a
# second oracle (scripts/deps.sh occt).  When found, the interface target
# korvid_occt_oracle carries its headers, libraries and KORVID_HAVE_OCCT=1;
# when absent, the users build without it and skip what needs it.  The
# libraries never link into libkorvid or libkorvid_nurbs.
find_path(KORVID_OCCT_INCLUDE_DIR Geom_BSplineCurve.hxx PATH_SUFFIXES opencascade)
find_library(KORVID_OCCT_TKERNEL TKernel)
find_library(KORVID_OCCT_TKMATH TKMath)
find_library(KORVID_OCCT_TKG3D TKG3d)
if(KORVID_OCCT_INCLUDE_DIR AND KORVID_OCCT_TKERNEL AND KORVID_OCCT_TKMATH AND KORVID_OCCT_TKG3D)
  add_library(korvid_occt_oracle INTERFACE)
  target_include_directories(korvid_occt_oracle SYSTEM INTERFACE ${KORVID_OCCT_INCLUDE_DIR})
  target_link_libraries(korvid_occt_oracle INTERFACE
    ${KORVID_OCCT_TKG3D} ${KORVID_OCCT_TKMATH} ${KORVID_OCCT_TKERNEL})
  target_compile_definitions(korvid_occt_oracle INTERFACE KORVID_HAVE_OCCT=1)
  message(STATUS "NURBS oracle: found in ${KORVID_OCCT_INCLUDE_DIR}")
else()
  message(STATUS "NURBS oracle: not found; its tests are skipped (scripts/deps.sh occt)")
endif()

# Its mesher (BRepMesh) and primitives, for the meshing comparison
# benchmark only: korvid_occt_mesh carries them with KORVID_HAVE_OCCT_MESH=1.
if(TARGET korvid_occt_oracle)
  set(KORVID_OCCT_MESH_LIBS)
  set(KORVID_OCCT_MESH_FOUND TRUE)
  foreach(lib TKMesh TKPrim TKTopAlgo TKGeomAlgo TKBRep TKGeomBase TKG2d)
    find_library(KORVID_OCCT_${lib} ${lib})
    if(KORVID_OCCT_${lib})
      list(APPEND KORVID_OCCT_MESH_LIBS ${KORVID_OCCT_${lib}})
    else()
      set(KORVID_OCCT_MESH_FOUND FALSE)
    endif()
  endforeach()
  if(KORVID_OCCT_MESH_FOUND AND EXISTS ${KORVID_OCCT_INCLUDE_DIR}/BRepMesh_IncrementalMesh.hxx)
    add_library(korvid_occt_mesh INTERFACE)
    target_link_libraries(korvid_occt_mesh INTERFACE ${KORVID_OCCT_MESH_LIBS} korvid_occt_oracle)
    target_compile_definitions(korvid_occt_mesh INTERFACE KORVID_HAVE_OCCT_MESH=1)
    message(STATUS "Mesh peer: found (BRepMesh)")
  else()
    message(STATUS "Mesh peer: not found; the meshing comparison runs ours alone (scripts/deps.sh occt)")
  endif()
endif()
